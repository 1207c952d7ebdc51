#!/usr/bin/env python3
"""Closes the real executable through a real window manager (openbox, or the
one named after the executable) over and over, in every state a player can
leave it in: idle, during a game, during a hard drop, during a row shift,
after a message box, after a resize, and at once as it opens. Every close
must end the program with exit code 0 and nothing on standard error.

    close_loop_test.py KIRPAL [WM [ROUNDS]]

A round closes the game once in each state (in a row shift every fifth
round: filling a row takes a few seconds); 17 rounds make 106 closes. Prints
the figures at the end.
"""

import os
import random
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (CAPTION, COLS, ROWS, Screen, board, fail, start_wm,  # noqa: E402
                      start_xvfb, stop, wait_for)

LOSS_CAPTION = "Ну наконец то..."
ABOUT_CAPTION = "О программе . . ."
NEW_GAME = (315 + 37, 208 + 11)
ABOUT = (315 + 37, 8 + 11)
LEVEL_UP = (352 + 11, 172 + 11)
NUMBERS = range(270, 300)  # display numbers of this test


class Game:
    """One run of the game on the shared display."""

    def __init__(self, exe, name, screen):
        self.screen = screen
        self.process = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None

    def wait_window(self):
        self.window = self.screen.window(CAPTION)
        return self.window

    def click(self, at):
        self.screen.click(self.window, *at)

    def key(self, name):
        self.screen.key(name)

    def close_and_check(self, state):
        """Closes through the window manager; the run must end cleanly."""
        self.screen.wm_close(self.window)
        try:
            out, err = self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("%s: the game did not end after the close" % state)
        if self.process.returncode != 0 or out or err:
            fail("%s: exit code %d, output %r, standard error %r"
                 % (state, self.process.returncode, out, err))

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# The states, each a function that brings a fresh game into it.

def at_once(game):
    game.wait_window()


def idle(game):
    game.wait_window()
    wait_for("the empty board", lambda: board(game.window) == frozenset())


def playing(game):
    idle(game)
    game.click(LEVEL_UP)  # a tick every 444 ms
    game.click(NEW_GAME)
    time.sleep(random.uniform(0, 0.5))


def hard_drop(game):
    idle(game)
    game.screen.focus(game.window)
    game.click(NEW_GAME)
    game.key("Down")  # the close comes while it runs the piece down


def after_box(game):
    playing(game)
    game.click(ABOUT)
    box = game.screen.window(ABOUT_CAPTION)
    game.screen.focus(box)
    game.key("Return")
    wait_for("the box gone", lambda: not game.screen.windows(ABOUT_CAPTION))


def after_resize(game):
    playing(game)
    screen, window = game.screen, game.window
    _, _, w, h = screen.client_rect(window)
    width, height = w + random.randint(-120, 160), h + random.randint(-160, 120)
    # _NET_MOVERESIZE_WINDOW: north-west gravity, width and height given, from
    # a pager (source 2) so that the window manager does as it is told.
    flags = 1 | 1 << 10 | 1 << 11 | 2 << 12
    message = event.ClientMessage(window=window,
                                  client_type=screen.d.intern_atom("_NET_MOVERESIZE_WINDOW"),
                                  data=(32, [flags, 0, 0, width, height]))
    screen.d.screen().root.send_event(
        message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    screen.d.sync()
    wait_for("the new size", lambda: screen.client_rect(window)[2:] == (width, height))
    time.sleep(random.uniform(0, 0.2))


class Player:
    """Steers pieces into place (shifts only) until a row is full, then
    closes the game while the rows above move down. The falling piece is
    told from the pile by where it is: the pile stays below row PILE."""

    PILE = 12

    def __init__(self, game):
        self.game = game

    def piece(self):
        """The whole falling piece and the pile, once all four blocks show."""
        cells = board(self.game.window)
        falling = frozenset(cell for cell in cells if cell[0] < self.PILE)
        return (falling, cells - falling) if len(falling) == 4 else None

    @staticmethod
    def placement(cells, dc, pile):
        """Where the piece comes to rest after dc columns and a drop."""
        moved = {(r, c + dc) for r, c in cells}
        while True:
            down = {(r + 1, c) for r, c in moved}
            if any(r >= ROWS for r, _ in down) or down & pile:
                return frozenset(moved)
            moved = down

    @staticmethod
    def score(cells):
        full = sum(1 for r in range(ROWS) if all((r, c) in cells for c in range(COLS)))
        heights = [next((ROWS - r for r in range(ROWS) if (r, c) in cells), 0)
                   for c in range(COLS)]
        holes = sum(1 for r in range(ROWS) for c in range(COLS)
                    if (r, c) not in cells and ROWS - r < heights[c])
        return (-full, holes, sum(heights), sum(abs(a - b) for a, b in zip(heights, heights[1:])))

    def best_move(self, cells, pile):
        """The best column shift for the piece as it is turned now: its
        score, and the shift."""
        options = []
        for dc in range(-COLS, COLS):
            if all(0 <= c + dc < COLS for _, c in cells):
                placed = self.placement(cells, dc, pile)
                options.append((self.score(pile | placed), abs(dc), dc))
        return min(options)

    def turned(self, before):
        """Turns the piece once; its cells after, or None when it did not
        turn (a square, or its box not yet wholly on the board)."""
        for _ in range(3):  # a tick or two brings the box down on the board
            self.game.key("Up")
            end = time.monotonic() + 0.12
            while time.monotonic() < end:
                now = self.piece()
                if now is not None and shape(now[0]) != shape(before):
                    return now[0]
                time.sleep(0.005)
        return None

    def play(self, pieces):
        """True once the game was closed during a row shift."""
        game = self.game
        for _ in range(pieces):
            # A loaded machine can leave the player behind the game, and the
            # pile may reach the top: the caller then starts a new game.
            end = time.monotonic() + 10
            seen = self.piece()
            while seen is None and time.monotonic() < end:
                time.sleep(0.02)
                seen = self.piece()
            if seen is None:
                return False
            cells, pile = seen
            # Each way the piece turns, as far as it lets itself be turned.
            at, scores = 0, {0: self.best_move(cells, pile)}
            for turn in range(1, 4):
                turned = self.turned(cells)
                if turned is None:
                    break
                cells, at = turned, turn
                scores[turn] = self.best_move(cells, pile)
            target = min(scores, key=scores.get)
            while at != target:
                turned = self.turned(cells)
                if turned is None:
                    break
                cells, at = turned, (at + 1) % 4
            cells, pile = self.piece() or (cells, pile)
            _, _, dc = self.best_move(cells, pile)
            placed = self.placement(cells, dc, pile)
            for _ in range(abs(dc)):
                game.key("Left" if dc < 0 else "Right")
            game.key("Down")
            end = time.monotonic() + 2
            while time.monotonic() < end and not placed <= board(game.window):
                time.sleep(0.005)
            if not placed <= board(game.window):
                continue  # a tick came first and the piece went elsewhere
            if any(all((r, c) in pile | placed for c in range(COLS)) for r in range(ROWS)):
                # The next tick lands the piece and moves the rows above the
                # full one down, cell by cell: close at the first that moves.
                snapshot = board(game.window)
                wait_for("the row shift", lambda: board(game.window) != snapshot, timeout=5)
                return True
        return False


def shape(cells):
    """A piece's cells wherever it lies."""
    top, left = min(r for r, _ in cells), min(c for _, c in cells)
    return frozenset((r - top, c - left) for r, c in cells)


def row_shift(game):
    idle(game)
    game.screen.focus(game.window)
    for _ in range(5):  # level 6: a row every 87 ms
        game.click(LEVEL_UP)
    player = Player(game)
    for _ in range(3):
        # A game lost meanwhile shows its box, which takes the input first.
        for box in game.screen.windows(LOSS_CAPTION):
            game.screen.focus(box)
            game.key("Return")
            wait_for("the loss box gone", lambda: not game.screen.windows(LOSS_CAPTION))
            game.screen.focus(game.window)
        game.click(NEW_GAME)
        if player.play(80):
            return
    fail("row shift: no full row in three games of 80 pieces")


STATES = [at_once, idle, playing, hard_drop, row_shift, after_box, after_resize]
# Filling a row takes a few seconds of play: one round in so many has it.
ROW_SHIFT_EVERY = 5


def main():
    exe = sys.argv[1]
    wm = sys.argv[2] if len(sys.argv) > 2 else "openbox"
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 17
    random.seed(12)
    server, name = start_xvfb(NUMBERS)
    manager = None
    started = time.monotonic()
    closes = {state.__name__: 0 for state in STATES}
    try:
        manager = start_wm(wm, name)
        screen = Screen(display.Display(name))
        for round_number in range(rounds):
            for state in STATES:
                if state is row_shift and round_number % ROW_SHIFT_EVERY != 0:
                    continue
                game = Game(exe, name, screen)
                try:
                    state(game)
                    game.close_and_check(state.__name__)
                finally:
                    game.kill()
                closes[state.__name__] += 1
    finally:
        if manager is not None:
            stop(manager)
        stop(server)
    total = sum(closes.values())
    print("%d closes under %s in %.0f s, every one exit code 0 with nothing on standard error: %s"
          % (total, wm, time.monotonic() - started,
             ", ".join("%s %d" % item for item in closes.items())))


if __name__ == "__main__":
    main()
