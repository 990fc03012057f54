#pragma once
// The record layer as the stages use it: units, layouts, write and read
// statements, failure reports and the end of the run.

#include "records/failure.h"
#include "records/layout.h"
#include "records/read_statement.h"
#include "records/units.h"
#include "records/word.h"
#include "records/write_statement.h"
