#include "data/data_messages.h"

std::string Number_Text(long long value) { return std::to_string(value); }
