#include "rules/drop_mate.h"
