#include "formula/CCurrencyRates.h"

CCurrencyRates::CCurrencyRates() { document.CreateInstance(); }
