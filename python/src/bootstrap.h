#pragma once
// The module's door to the multiscale bootstrap: the functions that
// upgma.bootstrap (upgma/_bootstrap.py) calls, locally and on a Dask
// cluster's workers.

#include <pybind11/pybind11.h>

namespace upgma_python {

void add_bootstrap_functions(pybind11::module_& module);

}  // namespace upgma_python
