#pragma once
int HighWindow();
