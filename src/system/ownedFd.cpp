/*
 * Moves and closes the descriptor. Resetting to the descriptor already held leaves it open rather
 * than closing it.
 */
#include "ownedFd.h"

#include <unistd.h>

OwnedFd &OwnedFd::operator=(OwnedFd &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int OwnedFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void OwnedFd::reset(int fd) noexcept
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}
