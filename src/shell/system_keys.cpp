/*
 * Takes the per-frame hot-key call and returns at once, changing nothing.
 */
#include "shell/system_keys.h"

void Handle_System_Keys(int) {}
