// SHA-256 (FIPS 180-4): the digest the desktop host compares with a house-ad archive's check
// value. Our own small implementation, since no public hashing interface is linked. Any thread;
// an object hashes one message at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256() { reset(); }
    void reset();
    void update(const void* data, size_t size);
    void update(const std::string& bytes) { update(bytes.data(), bytes.size()); }
    // Pads, returns the digest and resets, so the object can hash the next message.
    Digest finish();

    static std::string hex(const Digest& d);  // 64 lower-case hex digits
    static std::string hexOf(const std::string& bytes);
    // The file's digest as hex, read in blocks; nullopt (logged) when it cannot be read whole.
    static std::optional<std::string> hexOfFile(const std::string& path);

private:
    void block(const uint8_t* p);

    std::array<uint32_t, 8> h_{};
    uint8_t buffer_[64] = {};
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes hashed so far
};
