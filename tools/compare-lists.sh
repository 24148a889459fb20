#!/bin/bash
# Runs two builds of ploqmaker-cli (an older revision's and this one's) on a tree with every
# option combination, records format, number of jobs and code page, and reports each
# difference of their output files, exit statuses and standard error (the info line's elapsed
# time aside, and the notes a classic run adds about what it passed over). A tree of real files:
# tools/realtree.sh.
#   tools/compare-lists.sh OLD_CLI NEW_CLI TREE      (DIFFLINES=N shows N lines of each)
OLD=$1; NEW=$2; TREE=$3
T='%I|%A|%Y|%G|%C|%D|%B|%F|%M|%S|%E|%R'
same=0; diff=0
for opts in "" "--unicode" "--all-tags" "--exact-duration" "--all-tags --exact-duration" "--unicode --all-tags --exact-duration" "--unicode --exact-duration" "--unicode --all-tags"; do
  for fmt in text tsv csv json; do
    for jobs in 1 auto; do
      for cp in C.UTF-8 ja_JP.UTF-8 ru_RU.UTF-8; do
        args="list --defaults -t $T --info $opts --format $fmt --jobs $jobs"
        a=$(LANG=$cp LC_ALL=$cp $OLD $args -o /tmp/cmp_old.out "$TREE" 2>/tmp/cmp_old.err; echo "exit $?")
        b=$(LANG=$cp LC_ALL=$cp $NEW $args -o /tmp/cmp_new.out "$TREE" 2>/tmp/cmp_new.err; echo "exit $?")
        # the info line's elapsed time may differ
        sed -i 's/ files in: [0-9:]*h ---]/ files in: Xh ---]/' /tmp/cmp_old.out /tmp/cmp_new.out
        if [ "$a" == "$b" ] && cmp -s /tmp/cmp_old.out /tmp/cmp_new.out && cmp -s <(grep -v "classic reading skips\|count in their durations" /tmp/cmp_old.err) <(grep -v "classic reading skips\|count in their durations" /tmp/cmp_new.err); then
          same=$((same+1))
        else
          diff=$((diff+1)); echo "=== DIFF: $cp $args ($a / $b)"
          diff <(cat /tmp/cmp_old.out /tmp/cmp_old.err) <(cat /tmp/cmp_new.out /tmp/cmp_new.err) | head -${DIFFLINES:-6}
        fi
      done
    done
  done
done
echo "same: $same, different: $diff"
