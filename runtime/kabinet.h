// Everything a program of the suite calls.
#pragma once

#include "runtime/clock.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/fields.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/text.h"
