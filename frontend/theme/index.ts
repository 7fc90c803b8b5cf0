// The style sheet with the theme tokens and the base look; the app store sets data-theme.
import './theme.css';
