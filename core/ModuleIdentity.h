#pragma once

// The name and plug-in code of a module whose VST3 wrapper is shared with other
// modules of its kind: the wrapper reads them at run time, and the module's entry
// point (Entry.cpp) defines them.
extern "C" const char qorModuleName[];
extern "C" const unsigned int qorModulePluginCode;
