#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An exported file as tools that share no code with ours see it (ffprobe, and its own bytes),
// and what its pictures and times must be to show what the player shows.

using Rgb = std::vector<uint8_t>;  // 24-bit pixels, rows top to bottom

// One refresh of the VGA, 1000 / 70,086 s, is 500 / 35,043 s.
constexpr int64_t refresh_numerator = 500, refresh_denominator = 35'043;

struct Probe {
    int width = 0, height = 0;
    std::string sample_aspect_ratio, time_base;
    std::map<std::string, std::string> stream;  // ffprobe's names: profile, pix_fmt, color_space, ...
    std::vector<int64_t> pts, durations;        // of each packet, in the time base; -1: no duration
};

// The first video stream and its packets.
Probe probe(const std::string& path);
std::vector<uint8_t> file_bytes(const std::string& path);
// The delays of an APNG's frames as its fcTL chunks give them: numerator, denominator (seconds).
std::vector<std::pair<int64_t, int64_t>> apng_delays(const std::string& path);
// The pixel shape an APNG's pHYs chunk gives: pixels per unit across, and down; {0, 0} for none.
std::pair<int64_t, int64_t> apng_pixels_per_unit(const std::string& path);

// A picture that lasts n refreshes, in whole centiseconds from the start: the nearest.
int64_t nearest_centisecond(int64_t refreshes);
double seconds_of(int64_t refreshes);

// What the export of some loops must hold: frame 1 as the loop-back record first shows it after
// the program's first pass, then every picture until frame 1 would show again after the last
// loop. Refreshes are counted from the first.
struct Expected {
    std::vector<int> frames;
    std::vector<int64_t> refreshes;
    int64_t end_refresh;
};

// Each packet's time as the README states it for the format ("mkv", "mp4", "gif", "apng").
void expect_times(const std::string& format, const std::string& path, const Probe& probe, const Expected& expected);

// An .mp4 is made for sharing (H.264 High, 4:2:0, colour in BT.709's limited range): the README
// bounds its colours by their mean error at the source pixels' centres, in levels of 255.
constexpr double mp4_mean_error_bound = 3;
void expect_shareable_h264(const Probe& probed);

// The picture at the centre of each of the 320 x 200 source pixels, from one of width x height.
Rgb at_source_centres(const Rgb& picture, int width, int height);
// "" when the mean difference of every channel of every pixel is within the bound, else the
// mean and the 99th percentile.
std::string beyond_mean_error(const Rgb& shown, const Rgb& wanted, double bound);
// "" when the pictures are the same, else how many pixels differ and by how much at most.
std::string picture_difference(const Rgb& shown, const Rgb& wanted);
