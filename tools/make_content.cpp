// make_content [--pictures] DIR [NAME...]: writes the realistic animations (tools/content.h), or
// the ones named, into DIR as NAME.fli. With --pictures, also NAME.rgb: the pictures each file is
// meant to show, frames 1 to N, 320 x 200 pixels of 8-bit red, green and blue (ffmpeg reads them
// as -f rawvideo -pix_fmt rgb24 -s 320x200).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/content.h"

static int usage() {
    std::fprintf(stderr, "usage: make_content [--pictures] DIR [NAME...]\nnames:");
    for (const std::string& name : content_names()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char** argv) {
    int next = 1;
    bool pictures = next < argc && std::strcmp(argv[next], "--pictures") == 0;
    if (pictures) ++next;
    if (next >= argc) return usage();
    std::string dir = argv[next++];
    std::vector<std::string> names(argv + next, argv + argc);
    if (names.empty()) names = content_names();
    for (const std::string& name : names)
        if (std::find(content_names().begin(), content_names().end(), name) == content_names().end()) return usage();
    for (const std::string& name : names) {
        ContentAnimation animation = content_animation(name);
        std::string path = dir + "/" + name;
        bool written = write_file(path + ".fli", content_fli(animation)) &&
                       (!pictures || write_file(path + ".rgb", content_rgb(animation)));
        if (!written) {
            std::fprintf(stderr, "make_content: cannot write %s in %s\n", name.c_str(), dir.c_str());
            return 1;
        }
    }
    return 0;
}
