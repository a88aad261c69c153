#include "rules/repetition.h"
