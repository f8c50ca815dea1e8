#pragma once
#include <cstdint>
#include <vector>

// FFV1 version 3 written here rather than by libavcodec: lossless 8-bit RGB (the reversible
// colour transform), Golomb-Rice codes with run mode, every frame a key frame, the picture cut
// into horizontal slices that are coded apart, each with its CRC. A slice's bytes depend only on
// its pixels, so a slice whose pixels did not change since the frame before is that frame's
// slice again, byte for byte: the caller keeps it rather than coding it twice.

struct Ffv1Shape {
    int width, height;
    int aspect_num, aspect_den;  // of a pixel, said in every slice
};

// Slices in a picture of that height (fewer than usual only for a very short picture).
int export_ffv1_slice_count(int height);
// The rows [first, end) of slice `index`.
void export_ffv1_slice_rows(int height, int index, int& first, int& end);

// What a decoder must know before the first frame (the codec's extradata): version, coder,
// colour space, slices, the context quantisation, all under a CRC.
std::vector<uint8_t> export_ffv1_configuration(int height);

// A context's adaptive Golomb-Rice code: the mean of its residuals' sizes and their bias.
struct Ffv1Context {
    int drift, error_sum, bias, count;
};

// What one coder keeps between slices; one for each thread that codes.
struct Ffv1Scratch {
    std::vector<int16_t> lines;  // 3 planes x 2 rows, each with room on both sides
    std::vector<Ffv1Context> contexts;  // green's, then blue's and red's (shared)
    std::vector<int16_t> predictions;  // a row's residuals, then their contexts
};

// One slice of a picture: pixels 0x00RRGGBB, `pitch` apart, rows [first, end) of the shape's
// height. Appends the slice's bytes, its size, error flag and CRC included; slice 0 also carries
// the frame's key-frame flag, so the frame is its slices one after another.
void export_ffv1_encode_slice(const uint32_t* pixels, int pitch, const Ffv1Shape& shape, int index,
                              Ffv1Scratch& scratch, std::vector<uint8_t>& out);
