// SHA-256 digests of the simulators, workload programs and input files a result was made with,
// so that a resumed sweep can tell a rebuilt program from the one its finished points ran.
// SHA-256 rather than a cheaper hash: a user can check the table's digests with sha256sum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    // The digest in lower-case hexadecimal, as sha256sum prints it. Ends the computation.
    std::string FinishHex();

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

// The digest of a regular file's content; "" when there is no such file or it cannot be read.
// Anything but a regular file (a FIFO, a device) gives its kind instead of its content, since
// reading it could block or never end.
std::string FileSha256(const std::string& path);
