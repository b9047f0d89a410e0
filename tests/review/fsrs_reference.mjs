// Replays review histories through ts-fsrs with its defaults and prints the card after each
// review. Reads JSON from stdin: [[{"at": ms, "rating": 1..4}, ...], ...]; dates are taken as UTC,
// which is how the program hands it local wall-clock times.
import { createEmptyCard, fsrs } from 'ts-fsrs';

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const histories = JSON.parse(Buffer.concat(chunks).toString('utf8'));

const scheduler = fsrs();
const out = histories.map((history) => {
  let card = createEmptyCard(new Date(history[0]?.at ?? 0));
  return history.map(({ at, rating }) => {
    card = scheduler.next(card, new Date(at), rating).card;
    return {
      stage: card.state,
      stability: card.stability,
      difficulty: card.difficulty,
      step: card.learning_steps,
      due: card.due.getTime(),
      scheduledDays: card.scheduled_days,
      reps: card.reps,
      lapses: card.lapses,
    };
  });
});
process.stdout.write(JSON.stringify(out));
