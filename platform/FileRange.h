#pragma once

#include <string_view>

namespace platform {

// Every byte written to the descriptor at its position, however many writes it takes: 0 or the
// error number.
int WriteAll(int fd, std::string_view bytes);

// length bytes of in from offset, at out's position: by the kernel, else read and written. 0, EIO
// where in ends before, or the error number.
int CopyRange(int in, int out, unsigned long long offset, unsigned long long length);

} // namespace platform
