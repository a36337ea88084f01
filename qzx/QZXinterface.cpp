// Exported QZX_* functions of the main library.
#include "foundation/VxException.h"
