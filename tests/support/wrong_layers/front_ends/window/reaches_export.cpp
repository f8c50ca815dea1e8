// A front end reaching into another front end: refused.
#include "front_ends/common/area_scaler.h"
#include "front_ends/export/export_encoder.h"
#include "machine/vga.h"
