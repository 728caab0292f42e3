#pragma once

// Shared by the engine's own files only: the headers they all need beside
// the engine's class.

#include "core/Catalog.h"
#include "engines/instrument/Envelope.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/instrument/Lanes.h"
