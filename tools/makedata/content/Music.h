#pragma once
#include "writers/XmWriter.h"

// The three modules as records, before they are written (tests render them).
XmModule TitleModule();      // "tsss.xm"
XmModule TunnelModule();     // "gosub2.xm"
XmModule GreetingsModule();  // "greet.xm"
