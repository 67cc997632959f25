// A report that reaches up to the command line for a constant: the include the room check refuses.
#include "core/json.h"
#include "nimbo/befehle/cli.h"
#include "nimbo/ereignis/ereignis.h"
#include <string>
