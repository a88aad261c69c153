#include "rules/movegen.h"
