/*
 * Checks one channel of a 320 x 200 picture, scaled to any size, against the source grid that each
 * output pixel maps onto. uneven_checkerboard keeps the output rows and columns that lie inside
 * one source line. It turns each into per-source-pixel areas with checkerboard_areas and judges
 * them through uneven_line. unfaithful_pixels bounds every output pixel by the source pixels it
 * touches.
 */
#include "tests/support/scaled_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int source_width = 320;
constexpr int source_height = 200;

std::string three_places(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The areas along one line, walked from its first pixel, which lies in the first source pixel.
std::vector<double> checkerboard_areas(const std::vector<uint8_t>& line) {
    std::vector<double> areas{0};
    bool white = line[0] == 255;
    for (uint8_t value : line) {
        // The share of this output pixel that belongs to the source pixel being walked: v/255
        // while it is white, 1 - v/255 while it is black.
        double of_current = white ? value / 255.0 : 1 - value / 255.0;
        if (of_current == 1) {
            areas.back() += 1;
        } else if (of_current == 0) {
            areas.push_back(1);
            white = !white;
        } else {
            areas.back() += of_current;
            areas.push_back(1 - of_current);
            white = !white;
        }
    }
    return areas;
}

double worst_error_in_ten(const std::vector<double>& areas, double ideal) {
    double worst = 0;
    // Fewer than ten areas give 0.
    for (size_t first = 0; first + 10 <= areas.size(); ++first) {
        double error = 0;
        for (size_t i = first; i < first + 10; ++i) error += std::fabs(areas[i] - ideal);
        worst = std::max(worst, error);
    }
    return worst;
}

bool pure(uint8_t value) { return value == 0 || value == 255; }

std::string uneven_line(const std::vector<uint8_t>& line, int sources, double ideal, const char* kind, int index) {
    std::vector<double> areas = checkerboard_areas(line);
    double worst = worst_error_in_ten(areas, ideal);
    // For example at 640 wide the ideal is 2, and areas alternating 2.5 and 1.5 depart by 5 in ten
    // and fail.
    if (int(areas.size()) == sources && worst < 1) return "";
    return std::string(kind) + " " + std::to_string(index) + ": " + std::to_string(areas.size()) +
           " source pixels, worst departure in ten " + three_places(worst);
}

}  // namespace

std::string uneven_checkerboard(const ChannelImage& image) {
    double ideal_width = double(image.width) / source_width, ideal_height = double(image.height) / source_height;
    // The first and last output rows lie within source rows 0 and 199, whose colours are each
    // other's opposites: a column within one source column is pure in both, and one that mixes
    // two is not, as the two mixes of 0 and 255 that it shows there cannot both be pure. The
    // same holds for rows and the first and last columns.
    std::vector<int> plain_columns, plain_rows;
    for (int x = 0; x < image.width; ++x)
        if (pure(image.at(x, 0)) && pure(image.at(x, image.height - 1))) plain_columns.push_back(x);
    for (int y = 0; y < image.height; ++y)
        if (pure(image.at(0, y)) && pure(image.at(image.width - 1, y))) plain_rows.push_back(y);
    // With no line inside one source pixel there is nothing to measure, and that counts as
    // failing.
    if (plain_rows.empty() || plain_columns.empty()) return "no row or column within one source pixel";
    for (int y : plain_rows) {
        std::vector<uint8_t> line(image.values.begin() + y * image.width, image.values.begin() + (y + 1) * image.width);
        std::string problem = uneven_line(line, source_width, ideal_width, "row", y);
        if (!problem.empty()) return problem;
    }
    // Rows are checked before columns, and only the first problem found is reported.
    for (int x : plain_columns) {
        std::vector<uint8_t> line;
        for (int y = 0; y < image.height; ++y) line.push_back(image.at(x, y));
        std::string problem = uneven_line(line, source_height, ideal_height, "column", x);
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string unfaithful_pixels(const ChannelImage& image, const std::vector<uint8_t>& source) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y) {
        // The first and last source rows that output row y overlaps. At height 300, row 1 spans
        // source 0.667 to 1.333, giving 0 and 1.
        int top = y * source_height / image.height;
        // The -1 stops an edge that falls exactly on a source edge from taking in the next row. At
        // height 400, row 1 gives 399 / 400 = 0.
        int bottom = ((y + 1) * source_height - 1) / image.height;
        for (int x = 0; x < image.width; ++x) {
            int left = x * source_width / image.width;
            int right = ((x + 1) * source_width - 1) / image.width;
            uint8_t low = 255, high = 0;
            for (int sy = top; sy <= bottom; ++sy)
                for (int sx = left; sx <= right; ++sx) {
                    low = std::min(low, source[size_t(sy * source_width + sx)]);
                    high = std::max(high, source[size_t(sy * source_width + sx)]);
                }
            uint8_t seen = image.at(x, y);
            bool inside = top == bottom && left == right;
            if (inside ? seen == low : seen >= low && seen <= high) continue;
            // Every failing pixel is counted, but only the first in row order is described.
            if (wrong++ == 0)
                first = "pixel " + std::to_string(x) + "," + std::to_string(y) +
                        (inside ? " inside one source pixel" : " mixed") + " is " + std::to_string(seen) + ", not " +
                        std::to_string(low) + ".." + std::to_string(high);
        }
    }
    if (wrong == 0) return "";
    return std::to_string(wrong) + " wrong, first " + first;
}
