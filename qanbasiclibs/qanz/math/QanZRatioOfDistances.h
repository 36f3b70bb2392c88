#pragma once
// Ratios of distances between three values on a line.

// |r - p| / (|r - p| + |q - p|); 1 when q lies at p (within 1e-10).
double QanZRatioOfDistances(const double* p, const double* q, const double* r);
// |1/p - 1/r| / |1/q - 1/r|; 1 when the numerator is below 1e-10, and also when
// a value is 0 or q lies at r, where the reciprocals do not exist.
double QanZRatioOfReciprocalDistances(const double* p, const double* q, const double* r);
