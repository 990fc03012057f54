// The distance kernels for every x86-64 (and any other) processor.
#define UPGMA_DISTANCE_BAND_ENTRY fill_band_baseline
#include "core/distance_kernels.h"
