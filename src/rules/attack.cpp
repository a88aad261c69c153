#include "rules/attack.h"
