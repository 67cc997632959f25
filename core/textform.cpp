#include "core/textform.h"
