#include "networkFilter.h"

#include "seccompFilter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/socket.h>
#include <sys/syscall.h>

namespace {

// The engine's system-call filter: it may not create an internet or packet
// socket, so a document can never make it reach another host, nor tell its
// sender when and where it was opened. The engine's own pipe is a local
// socket and stays. Calls of another ABI, and io_uring (which can create
// sockets of its own), are refused outright.
using seccomp::NoSuchCall;
using seccomp::Refuse;
const sock_filter networkFilter[] = {
    QM_SECCOMP_NATIVE_CALLS_ONLY,
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, NoSuchCall),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socketpair, 0, 5),
    // The domain: the low half of the first argument, little-endian.
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 1, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_PACKET, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Refuse),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low half of an argument");

} // namespace

const sock_fprog networkFilterProgram{static_cast<unsigned short>(std::size(networkFilter)),
                                      const_cast<sock_filter *>(networkFilter)};
