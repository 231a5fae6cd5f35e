#pragma once

// What the engine's system-call filters share: they judge calls of the
// machine's own ABI only, and refuse a call with EACCES, or as one that does
// not exist.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

namespace seccomp {

#if defined(__x86_64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_AARCH64;
#else
#error "No system-call filter for this architecture: add its audit architecture"
#endif

constexpr std::uint32_t Refuse = SECCOMP_RET_ERRNO | EACCES;
constexpr std::uint32_t NoSuchCall = SECCOMP_RET_ERRNO | ENOSYS;

} // namespace seccomp

// A filter's first statements: a call of another architecture or ABI is
// refused as none, and the call's number is loaded for the tests after.
#if defined(__x86_64__)
#define QM_SECCOMP_NATIVE_CALLS_ONLY                                                                                   \
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),                                                  \
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, seccomp::NativeArch, 1, 0),                                                \
        BPF_STMT(BPF_RET | BPF_K, seccomp::NoSuchCall),                                                                \
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),                                                \
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), /* the x32 ABI */                                       \
        BPF_STMT(BPF_RET | BPF_K, seccomp::NoSuchCall)
#else
#define QM_SECCOMP_NATIVE_CALLS_ONLY                                                                                   \
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),                                                  \
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, seccomp::NativeArch, 1, 0),                                                \
        BPF_STMT(BPF_RET | BPF_K, seccomp::NoSuchCall),                                                                \
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))
#endif
