#include "core/zahlen.h"
