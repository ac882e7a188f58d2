// Timed palette animation: brightness sweep of the gradient and colour rotation.
#pragma once

void time_pallet(int red, int green, int blue, int ms);
void movecol(int red, int green, int blue, int ms);
