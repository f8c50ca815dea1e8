#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Sharp area scaling of the 320 x 200 picture: every source pixel covers the same area of the
// output, width/320 by height/200 output pixels. An output pixel wholly inside one source pixel
// shows its colour exactly; one on a boundary shows the area-weighted mix of the two (or four)
// source pixels it covers. At whole multiples the output is that of nearest neighbour.

// Weights are in 256ths of an output pixel.
constexpr int area_weight_one = 256;

// One output index on one axis: the source pixel it starts in, and how much of the output pixel
// the next source pixel covers; 0 means wholly inside `source`. Below one output pixel per source
// pixel (a picture smaller than 320 x 200), whatever lies past `source` is counted as the next.
struct AreaTap {
    uint16_t source;
    uint16_t next_weight;
};

// The columns again as runs along a row: `plain` output pixels wholly inside `source`, then,
// when next_weight is not 0, one output pixel that mixes it with the next source pixel.
struct AreaRun {
    uint16_t source;
    uint16_t plain;
    uint16_t next_weight;
};

struct AreaScaler {
    int width = 0, height = 0;  // output pixels
    std::vector<AreaTap> columns;  // by output column
    std::vector<AreaTap> rows;     // by output row
    std::vector<AreaRun> runs;     // the columns in order, as runs
    int column_multiple = 0;       // output columns per source column when a whole number, else 0
};

// Works out the tables that map the whole 320 x 200 picture onto width x height output pixels
// (each source pixel covers the same area: width/320 by height/200). Called when the size changes.
void area_scaler_build(AreaScaler& scaler, int width, int height);

// Draws the picture (64,000 index bytes) through the palette (256 entries of 32 bits, four
// 8-bit channels in any order: each channel is mixed on its own) into out, a width x height
// area whose rows are out_pitch_pixels apart.
void area_scaler_draw(const AreaScaler& scaler, const uint8_t* pixels, const uint32_t* palette,
                      uint32_t* out, size_t out_pitch_pixels);

// As area_scaler_draw, output rows [first_row, end_row) only; out is still the area's top-left
// pixel.
void area_scaler_draw_rows(const AreaScaler& scaler, const uint8_t* pixels, const uint32_t* palette,
                           uint32_t* out, size_t out_pitch_pixels, int first_row, int end_row);

// The output rows [first_row, end_row) that show any of source rows [first_source_row,
// end_source_row): the rows to redraw when only those source rows changed.
void area_scaler_rows_showing(const AreaScaler& scaler, int first_source_row, int end_source_row,
                              int& first_row, int& end_row);

// The mix of two colours, each 8-bit channel on its own: weight 256ths of `second`; a weight of
// 0 gives `first` exactly, 256 gives `second` exactly.
uint32_t area_scaler_mix_colours(uint32_t first, uint32_t second, uint32_t weight);
