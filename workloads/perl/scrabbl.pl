# scrabbl.pl: the best Scrabble words for each rack of tiles.
#
# The word list "dictionary" (one word a line) is indexed by each word's
# letters in sorted order, so all anagrams share one key.  Then racks are read
# from standard input, one a line: up to seven letters, where '?' is a blank
# that stands for any letter and scores nothing.  Every distinct sub-multiset
# of the rack's letters is looked up in the index (with each letter the blanks
# may stand for), the words found are scored with the tile values, and the
# rack's best words are printed.  A word that uses all seven tiles earns the
# bonus.

my letters = "abcdefghijklmnopqrstuvwxyz";
my points = [1, 3, 3, 2, 1, 4, 2, 4, 1, 8, 5, 1, 3, 1, 1, 3, 10, 1, 1, 1, 1, 4, 4, 8, 4, 10];
my value = {};
my i = 0;
while (i < size(points)) {
    value{substr(letters, i, 1)} = points[i];
    i += 1;
}
my alphabet = chars(letters);
my full_rack = 7;
my bingo_bonus = 50;
my best_shown = 3;

sub word_score(word) {
    my s = 0;
    foreach my c (chars(word)) {
        s += value{c};
    }
    return s;
}

sub sorted_letters(word) {
    return join("", sort(chars(word)));
}

# ---------------------------------------------------------------- the word list

my anagrams = {};       # sorted letters -> the words made of them
my key_score = {};      # sorted letters -> their face value
my per_length = [];
my nwords = 0;
my skipped = 0;

my fh = open("dictionary");
if (!defined(fh)) {
    die("cannot open the word list 'dictionary'");
}
my word;
while (defined(word = readline(fh))) {
    word = lc(word);
    my ok = length(word) >= 2;
    foreach my c (chars(word)) {
        if (!exists(value, c)) {
            ok = 0;
        }
    }
    if (!ok) {
        skipped += 1;
        next;
    }
    my key = sorted_letters(word);
    my list = anagrams{key};
    if (!defined(list)) {
        list = [];
        anagrams{key} = list;
        key_score{key} = word_score(key);
    }
    push(list, word);
    per_length[length(word)] = per_length[length(word)] + 1;
    nwords += 1;
}
close(fh);

print "dictionary: ", nwords, " words, ", size(anagrams), " letter sets";
if (skipped > 0) {
    print ", ", skipped, " lines skipped";
}
print "\n";
my n = 2;
while (n < size(per_length)) {
    if (defined(per_length[n])) {
        print format("  %2d letters: %6d words\n", n, per_length[n]);
    }
    n += 1;
}

# The largest anagram class (the first in key order among equals).
my widest = "";
foreach my key (sort(keys(anagrams))) {
    if (widest eq "" || size(anagrams{key}) > size(anagrams{widest})) {
        widest = key;
    }
}
if (widest ne "") {
    print "largest anagram set: ", widest, " -> ", join(" ", anagrams{widest}), "\n";
}

# ---------------------------------------------------------------- racks

# Every distinct sub-multiset of the sorted tiles from pos on, each appended
# to prefix, goes into out.  A run of equal letters is taken none, once,
# twice ... so no subset comes out twice, and every subset stays sorted.
sub subsets(tiles, pos, prefix, out) {
    if (pos >= size(tiles)) {
        push(out, prefix);
        return;
    }
    my c = tiles[pos];
    my run = pos + 1;
    while (run < size(tiles) && tiles[run] eq c) {
        run += 1;
    }
    my p = prefix;
    my k = pos;
    while (k <= run) {
        subsets(tiles, run, p, out);
        p .= c;
        k += 1;
    }
}

# Records the words of one key, scored; blanked is the letters the blanks
# stand for, which score nothing.  A word keeps its best score.
sub record(key, blanked, found) {
    my list = anagrams{key};
    if (!defined(list)) {
        return 0;
    }
    my score = key_score{key};
    foreach my b (chars(blanked)) {
        score -= value{b};
    }
    if (length(key) == full_rack) {
        score += bingo_bonus;
    }
    foreach my w (list) {
        my old = found{w};
        if (!defined(old) || score > old) {
            found{w} = score;
        }
    }
    return size(list);
}

# Looks up subset s with the blanks still to place standing for letters from
# alphabet[from] on (in order, so each choice of letters is tried once).
sub with_blanks(s, blanks, from, blanked, found) {
    if (blanks == 0) {
        if (length(s) >= 2) {
            return record(sorted_letters(s), blanked, found);
        }
        return 0;
    }
    my hits = 0;
    my k = from;
    while (k < size(alphabet)) {
        my b = alphabet[k];
        hits += with_blanks(s . b, blanks - 1, k, blanked . b, found);
        k += 1;
    }
    return hits;
}

sub solve(rack) {
    my tiles = [];
    my blanks = 0;
    foreach my c (chars(lc(rack))) {
        if (c eq "?") {
            blanks += 1;
        } elsif (exists(value, c)) {
            push(tiles, c);
        }
    }
    tiles = sort(tiles);
    my parts = [];
    subsets(tiles, 0, "", parts);
    my found = {};
    my lookups = 0;
    foreach my s (parts) {
        if (blanks == 0) {
            if (length(s) >= 2) {
                record(s, "", found);
                lookups += 1;
            }
        } else {
            with_blanks(s, blanks, 0, "", found);
            lookups += 1;
        }
    }
    # Best first: the score, turned round so that a plain sort puts the
    # highest first, then the word.
    my ranked = [];
    my total = 0;
    foreach my w (keys(found)) {
        push(ranked, format("%04d %s", 9999 - found{w}, w));
        total += found{w};
    }
    ranked = sort(ranked);
    print format("%-8s %4d subsets %5d words %7d points", rack, size(parts), size(ranked), total);
    my shown = 0;
    while (shown < best_shown && shown < size(ranked)) {
        my entry = split(" ", ranked[shown]);
        print "  ", entry[1], " ", 9999 - int(entry[0]);
        shown += 1;
    }
    print "\n";
    if (size(ranked) > 0) {
        return [size(ranked), total, ranked[0], rack];
    }
    return [0, 0, "", rack];
}

my racks = 0;
my found_total = 0;
my points_total = 0;
my empty_racks = 0;
my champion = "";
my champion_rack = "";
my rack;
while (defined(rack = readline())) {
    if (length(rack) == 0) {
        next;
    }
    my r = solve(rack);
    racks += 1;
    found_total += r[0];
    points_total += r[1];
    if (r[0] == 0) {
        empty_racks += 1;
    } elsif (champion eq "" || r[2] lt champion) {
        champion = r[2];
        champion_rack = rack;
    }
}

print "racks: ", racks, ", without a word: ", empty_racks, "\n";
print "words found: ", found_total, ", points: ", points_total, "\n";
if (champion ne "") {
    my best = split(" ", champion);
    print "best play: ", best[1], " for ", 9999 - int(best[0]), " from ", champion_rack, "\n";
}
