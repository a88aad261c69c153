#include "rules/legal.h"
