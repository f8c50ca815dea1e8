#!/usr/bin/python3
# read_frames.py FILE: every frame of a GIF or APNG as Python's imaging library shows it, one
# after the other on standard output as 24-bit RGB, rows top to bottom.
# read_frames.py --durations FILE: each frame's duration in milliseconds (with its fraction, as
# APNG's can have), one a line.
# read_frames.py --loop FILE: how many times the file asks to be played, 0 for ever; "none" when
# it does not say (a GIF without a loop extension plays once).
# read_frames.py --extents FILE: the rectangle each frame of a GIF stores, "left top right bottom"
# (right and bottom past its last pixels), one a line.
# A reader that shares no code with libav, for the exporter's tests.
import sys

from PIL import Image, ImageSequence


def main():
    option = sys.argv[1] if len(sys.argv) > 2 else None
    path = sys.argv[-1]
    out = sys.stdout.buffer
    with Image.open(path) as image:
        if option == "--loop":
            out.write(b"%s\n" % str(image.info.get("loop", "none")).encode())
            return 0
        for frame in ImageSequence.Iterator(image):
            if option == "--durations":
                out.write(b"%r\n" % float(frame.info.get("duration", 0)))
            elif option == "--extents":
                out.write(b"%d %d %d %d\n" % frame.dispose_extent)
            else:
                out.write(frame.convert("RGB").tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
