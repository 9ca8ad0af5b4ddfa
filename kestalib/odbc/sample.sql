-- The sample table behind the "Kesta" data source.
CREATE TABLE songs (
  id INTEGER PRIMARY KEY,
  title VARCHAR(64) NOT NULL,
  artist VARCHAR(64),
  seconds INTEGER,
  rating DOUBLE,
  cover BLOB
);
INSERT INTO songs VALUES (1, 'Morning Walk', 'Hana Kim', 214, 4.5, X'89504E47');
INSERT INTO songs VALUES (2, 'Night Bus', 'The Orlunds', 187, 3.75, NULL);
INSERT INTO songs VALUES (3, 'Paper Boats', NULL, 242, NULL, NULL);
INSERT INTO songs VALUES (4, 'Seoul Rain', 'Hana Kim', 199, 5, NULL);
INSERT INTO songs VALUES (7, 'abc', 'Test Pattern', 1, 1.5, NULL);
