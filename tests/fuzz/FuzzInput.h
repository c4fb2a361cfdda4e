// Reads a fuzz input as a stream of little-endian numbers. Past the end every
// read gives 0, so any input, even an empty one, decodes to something.
#ifndef CARPET_FUZZ_INPUT_H
#define CARPET_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

#endif
