// What F1 shows. Both texts are paged.
#pragma once

void ledit_show_key_help();
void ledit_show_pattern_help();
