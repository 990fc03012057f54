#pragma once
// upgma._upgma.pdist: the core's distances between the rows of a float64
// array, straight into a new float64 or float32 condensed array.

#include <pybind11/pybind11.h>

namespace upgma_python {

void add_distances(pybind11::module_& module);

}  // namespace upgma_python
