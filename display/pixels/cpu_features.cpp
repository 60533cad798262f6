/*
 * Fills CpuFeatureFlags and g_CpuHasAvx2 from CPUID on x86. It first checks that CPUID exists by
 * trying to flip the ID flag, then reads standard leaf 1. AVX2 is reported only when leaf 7 exists
 * and the system saves the wide registers. Extended leaf 0x80000001 supplies the remaining flags.
 * On other architectures both functions do nothing, so every flag stays 0.
 */
#include "display/pixels/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// Zero-initialised globals, written only by DetectCpuFeatures.
CpuFeatures CpuFeatureFlags;
uint8_t g_CpuHasAvx2;

#if defined(__i386__) || defined(__x86_64__)

namespace {

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// The subleaf defaults to 0, which is the value leaf 7 needs for its feature bits.
CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf = 0) {
    CpuidRegs r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Returns the bit at that position as 0 or 1; for example, bit 5 of 0x20 is 1.
uint8_t Bit(uint32_t value, int bit) { return static_cast<uint8_t>((value >> bit) & 1); }

// The wide registers are usable only when the system saves them on a thread switch (XCR0 bits 1
// and 2), which the leaf-1 OSXSAVE bit lets us ask.
bool SystemSavesAvxState() {
    // xgetbv with ECX=0 reads XCR0. It may run only when OSXSAVE is set, which the && order at the
    // call site ensures.
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6) == 6;
}

}  // namespace

// Flips bit 21 of the flags, reads it back, then restores the original flags, so the state is
// unchanged afterwards.
uint8_t IsCpuidSupported() {
    // Processors before CPUID cannot change the ID bit (21) of the flags register.
    uintptr_t before, after;
#if defined(__x86_64__)
    __asm__ volatile(
        "pushfq\n\t"
        "popq %0\n\t"
        "movq %0, %1\n\t"
        "xorq $0x200000, %1\n\t"
        "pushq %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %1\n\t"
        "pushq %0\n\t"
        "popfq"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#else
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#endif
    // 1 when the flipped bit stuck, meaning CPUID is available.
    return ((before ^ after) & 0x200000) ? 1 : 0;
}

void DetectCpuFeatures() {
    if (!IsCpuidSupported()) return;
    // EAX of leaf 0 is the highest standard leaf; a value of 0 leaves every standard flag at 0.
    const uint32_t maxLeaf = Cpuid(0).eax;
    if (maxLeaf != 0) {
        const CpuidRegs r = Cpuid(1);
        CpuFeatureFlags.mmx = Bit(r.edx, 23);
        CpuFeatureFlags.sse = Bit(r.edx, 25);
        CpuFeatureFlags.sse2 = Bit(r.edx, 26);
        CpuFeatureFlags.sse3 = Bit(r.ecx, 0);
        CpuFeatureFlags.ssse3 = Bit(r.ecx, 9);
        CpuFeatureFlags.sse41 = Bit(r.ecx, 19);
        CpuFeatureFlags.sse42 = Bit(r.ecx, 20);
        // Bit 27 is OSXSAVE and bit 28 is AVX; both are needed before XCR0 can be read.
        const bool osxsave = Bit(r.ecx, 27) && Bit(r.ecx, 28);  // OSXSAVE and AVX
        // The short-circuit order keeps xgetbv from running without OSXSAVE, and keeps leaf 7 from
        // being read when it does not exist.
        if (maxLeaf >= 7 && osxsave && SystemSavesAvxState()) g_CpuHasAvx2 = Bit(Cpuid(7).ebx, 5);
    }
    // Leaf 0x80000001 is read only when the highest extended leaf goes beyond 0x80000000.
    if (Cpuid(0x80000000).eax > 0x80000000) {
        const CpuidRegs r = Cpuid(0x80000001);
        CpuFeatureFlags.amd3dNow = Bit(r.edx, 31);
        CpuFeatureFlags.amd3dNowExt = Bit(r.edx, 30);
        CpuFeatureFlags.sse4a = Bit(r.ecx, 6);
        CpuFeatureFlags.xop = Bit(r.ecx, 11);
    }
}

#else

// Without x86, CPUID is reported as missing and detection leaves every flag at 0.
uint8_t IsCpuidSupported() { return 0; }
void DetectCpuFeatures() {}

#endif
