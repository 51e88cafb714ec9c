#pragma once
int LowWindow();
