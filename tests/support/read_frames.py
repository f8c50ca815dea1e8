#!/usr/bin/python3
# read_frames.py FILE: every frame of a GIF or APNG as Python's imaging library shows it, one
# after the other on standard output as 24-bit RGB, rows top to bottom.
# read_frames.py --durations FILE: each frame's duration in milliseconds (with its fraction, as
# APNG's can have), one a line.
# A reader that shares no code with libav, for the exporter's tests.
import sys

from PIL import Image, ImageSequence


def main():
    durations = sys.argv[1:2] == ["--durations"]
    path = sys.argv[-1]
    out = sys.stdout.buffer
    with Image.open(path) as image:
        for frame in ImageSequence.Iterator(image):
            if durations:
                out.write(b"%r\n" % float(frame.info.get("duration", 0)))
            else:
                out.write(frame.convert("RGB").tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
