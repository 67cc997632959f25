#include "core/zeit.h"
