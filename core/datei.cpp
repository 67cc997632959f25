#include "core/datei.h"
