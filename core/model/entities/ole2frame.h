#pragma once
// The parsed payload of an OLE2FRAME entity (the frame header, its corners and the embedded
// compound file), as the embedded-data reader returns it.

#include "core/embedded/ole2frame.h"
