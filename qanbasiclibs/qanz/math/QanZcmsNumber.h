#pragma once
// The unsigned fixed-point numbers of ICC profiles: u16Fixed16Number (four bytes)
// and u8Fixed8Number (two bytes), both stored most significant byte first.
// Stored forms travel as integers whose bytes in memory are the stored bytes.
// Both directions truncate the fraction.
#include <cstdint>

class QanZcmsNumber {
public:
    static double GetU16Fixed16(uint32_t stored);
    static double ReadU16Fixed16(const void* bytes);
    // Defined for 0 <= x < 65536; outside, only the low 16 integer bits survive.
    static uint32_t MakeU16Fixed16(double x);
    // Stores x and returns the stored value.
    static double SetU16Fixed16(void* bytes, double x);

    static double GetU8Fixed8(uint16_t stored);
    static double ReadU8Fixed8(const void* bytes);
    // Limited to 0 .. 255.99609375 (bytes 00 00 .. FF FF).
    static uint16_t MakeU8Fixed8(double x);
    static double SetU8Fixed8(void* bytes, double x);
};
