#pragma once
// Processor identification condensed into one 32-bit processor word: generation
// code (bits 0-7), feature bits (8-23) and vendor code (24-26). The word is
// computed once and cached; the SIMD paths of the engine and the lock system ask
// for it through GetFeatureFlags and the single-bit Detect queries.
//
// AVX is reported in bit 15, so that bits 24-26 carry only the vendor, and only
// when the operating system saves the AVX register state (XGETBV); a processor
// that offers AVX to a system that does not enable it has no AVX here.
#include <cstddef>
#include <cstdint>

class QanYCpu {
public:
    // Bits of the processor word.
    static constexpr uint32_t kGenerationMask = 0xFFu;
    static constexpr uint32_t kInfoRead = 1u << 8; // always set
    static constexpr uint32_t kFpu = 1u << 9;
    static constexpr uint32_t kCmov = 1u << 10;
    static constexpr uint32_t kMmx = 1u << 11;
    static constexpr uint32_t kSse = 1u << 12;
    static constexpr uint32_t k3DNow = 1u << 13; // second vendor only
    static constexpr uint32_t kCmpXchg8B = 1u << 14;
    static constexpr uint32_t kAvx = 1u << 15;
    static constexpr uint32_t kHyperThreading = 1u << 16;
    static constexpr uint32_t kSse2 = 1u << 17;
    static constexpr uint32_t kSelfSnoop = 1u << 18;
    static constexpr uint32_t kSse3 = 1u << 19;
    static constexpr uint32_t kSsse3 = 1u << 20;
    static constexpr uint32_t kSse41 = 1u << 21;
    static constexpr uint32_t kSse4A = 1u << 22; // second vendor only
    static constexpr uint32_t kSse42 = 1u << 23;
    static constexpr uint32_t kVendorMask = 0x7000000u;

    // Vendor codes, from the leaf 0 vendor string.
    static constexpr uint32_t kVendorIntel = 0x1000000u;   // GenuineIntel
    static constexpr uint32_t kVendorAmd = 0x2000000u;     // AuthenticAMD
    static constexpr uint32_t kVendorCyrix = 0x3000000u;   // CyrixInstead
    static constexpr uint32_t kVendorCentaur = 0x4000000u; // CentaurHauls
    static constexpr uint32_t kVendorRise = 0x5000000u;    // RiseRiseRise

    // Type code of a processor that no row of its vendor's table names.
    static constexpr int32_t kTypeUnknown = -1;
    // Bytes GetProcessorName may write, terminator included.
    static constexpr size_t kProcessorNameSize = 77;

    // What Classify hands out besides the word.
    struct Classification {
        uint32_t word = 0;
        int32_t type = kTypeUnknown;
    };

    // The cached word; the first use classifies the processor.
    static uint32_t GetFeatureFlags();
    // Classifies the processor again and caches the new word, which it answers.
    static uint32_t Refresh();
    // Caches word as if it had been computed (an override until Refresh).
    static void SetFeatureFlags(uint32_t word);
    // Computes the word, caches and answers it; result (may be null) receives the
    // word and the type code.
    static uint32_t Classify(Classification* result);
    // Type code from a fresh Classify.
    static int32_t GetProcessorType();
    // Writes the name of the type code into buffer (kProcessorNameSize bytes at
    // least); 1, or 0 for a null buffer.
    static int32_t GetProcessorName(int32_t type, char* buffer);
    static uint32_t GetVendor();
    // Bits 8-23 from leaf 1, without the second vendor's bits 13 and 22.
    static uint32_t ReadFeatures();
    // Bits 13 and 22 from extended leaf 0x80000001 for the second vendor, else 0.
    static uint32_t ReadAmdFeatures(uint32_t vendor);
    // Leaf 1 EAX: stepping, model, family, type and their extended fields.
    static uint32_t GetSignature();
    static int32_t IsCpuidAvailable();
    // When hyper-threading is reported: the caller's initial APIC id and the
    // logical processor count of its package (leaf 1 EBX). Answers kHyperThreading
    // or 0; the outputs (may be null) are written only in the first case.
    static uint32_t GetHyperThreadInfo(int32_t* apicId, int32_t* logicalCount);

    // Single-bit queries: read the features afresh, store 0 or 1 into flag (may be
    // null) and answer the same.
    static int32_t DetectSSE2(int32_t* flag);
    static int32_t DetectSSE3(int32_t* flag);
    static int32_t DetectSSSE3(int32_t* flag);
    static int32_t DetectSSE41(int32_t* flag);
    static int32_t DetectSSE42(int32_t* flag);
    static int32_t DetectAVX(int32_t* flag);
    // Extended leaf 0x80000001 ECX bit 6, for any vendor.
    static int32_t DetectSSE4A(int32_t* flag);
    // Bit 25 of the features, which is never set: always 0.
    static int32_t DetectBit25(int32_t* flag);
    // Reads the extended leaves and stores 0.
    static int32_t DetectReserved(int32_t* flag);
};
