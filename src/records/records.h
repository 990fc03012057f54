#pragma once
// The record layer as the stages use it: the layer object with its units
// and statements, layouts, words and failures.

#include "records/failure.h"
#include "records/failure_codes.h"
#include "records/layout.h"
#include "records/record_layer.h"
#include "records/units.h"
#include "records/word.h"
